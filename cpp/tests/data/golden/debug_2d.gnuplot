plot '-' with points lc 'black' title 'original', '-' with points lc 'red' title 'smoothed'
0.000000 0.000000
2.000000 1.000000
e
1.000000 0.500000
1.000000 0.500000
7.000000 7.000000
e
pause mouse keypress
