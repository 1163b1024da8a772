set xrange [0.000000:3.000000]
set yrange [-1.000000:2.000000]
set zrange [3.000000:5.000000]
splot  '-' with points lc 'red' title 'noise', '-' with points lc '#3855ff' title 'curve 1',
0.000000 0.000000 4.000000
3.000000 -1.000000 4.000000
e
0.000000 0.000000 4.000000
1.000000 2.000000 4.000000
2.000000 1.000000 4.000000
e
pause mouse keypress
