plot '-' with points lc 'red' title 'noise', '-' with points lc '#000000' title 'curve 0', '-' with points lc '#3855ff' title 'overlap 0;1',
5.000000 -1.000000
e
0.000000 0.000000
1.000000 0.500000
2.000000 1.000000
e
2.000000 1.000000
3.000000 1.500000
e
pause mouse keypress
