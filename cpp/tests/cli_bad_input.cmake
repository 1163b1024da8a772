# Bad input through the command-line tool: every case ends in one line of explanation and
# exit status 1 or 2, or in a sound labelling. Included by cli.cmake, after cli_test.
set(bad ${PROJECT_SOURCE_DIR}/cpp/tests/data/bad_input)
# Absolute lengths that label the 12 points of line.csv as one curve.
set(line_args -format labelled -r 0.1 -s 1 -t 0.5 -m 1 -k 5)

# What the reader refuses: the words nan and inf, numbers beyond a double
cli_test(bad_input.nan 1 ARGS ${bad}/nan.csv ONE_LINE STDERR "nan.csv: row 2 column 1: not a number\n$")
cli_test(bad_input.infinite 1 ARGS ${bad}/infinite.csv ONE_LINE
  STDERR "infinite.csv: row 2 column 2: not a number\n$")
cli_test(bad_input.out_of_range 1 ARGS ${bad}/out_of_range.csv ONE_LINE
  STDERR "out_of_range.csv: row 2 column 2: not a number\n$")

# What the pipeline refuses
cli_test(bad_input.huge 1 ARGS -r 1 -s 1 ${bad}/huge.csv ONE_LINE
  STDERR "^\\[quorvel\\] coordinates must lie within \\[-1e150, 1e150\\] so that squared distances stay finite, but point 2 \\(counted from 1\\) is \\(1e\\+300, 0, 0\\)\n$")
cli_test(bad_input.empty 1 ARGS ${bad}/empty.csv ONE_LINE STDERR "^\\[quorvel\\] input point cloud is empty\n$")
cli_test(bad_input.one_point 1 ARGS ${bad}/one_point.csv ONE_LINE
  STDERR "^\\[quorvel\\] at least two points are required to compute dNN\n$")
cli_test(bad_input.identical 1 ARGS ${bad}/identical.csv ONE_LINE
  STDERR "^\\[quorvel\\] all 10 points lie at one place: there is no spacing to compute dNN from\n$")
# dNN is below 1/2 there, so the radius underflows to 0 once scaled
cli_test(bad_input.tiny_relative_r 1 ARGS -r 5e-324dnn -skip 1 ${cli_data}/two_lines_2d.csv ONE_LINE
  STDERR "^\\[quorvel\\] radius \\(-r\\) must be > 0\n$")

# What the options refuse
cli_test(bad_input.negative_k 2 ARGS -k -1 ${bad}/line.csv STDERR "^quorvel: -k: not a whole number >= 1: '-1'\n")
cli_test(bad_input.negative_m 2 ARGS -m -3 ${bad}/line.csv STDERR "^quorvel: -m: not a whole number >= 1: '-3'\n")
cli_test(bad_input.nan_length 2 ARGS -a nan ${bad}/line.csv STDERR "^quorvel: -a: not a number: 'nan'\n")

# Sound results: noise where nothing can be found, the curve where it can
cli_test(bad_input.one_point_absolute 0 ARGS -r 1 -s 1 ${bad}/one_point.csv
  STDOUT "^x,y,curve\n1,2,0\n$" STDERR "^$")
cli_test(bad_input.two_points 0 ARGS ${bad}/two_points.csv
  STDOUT "^x,y,curve\n1,2,0\n3,4,0\n$" STDERR "^$")
cli_test(bad_input.identical_absolute 0 ARGS -r 1 -s 1 ${bad}/identical.csv
  STDOUT "^x,y,z,curve\n(1,2,3,0\n)+$" STDERR "^$")
cli_test(bad_input.k_above_cloud 0 ARGS ${line_args} -k 1000 ${bad}/line.csv
  STDOUT_FILE ${bad}/line.expected STDERR "^$")
cli_test(bad_input.largest_k_n 0 ARGS ${line_args} -k 18446744073709551615 -n 18446744073709551615
  ${bad}/line.csv STDOUT_FILE ${bad}/line.expected STDERR "^$")
# r * r underflows to 0: no point moves
cli_test(bad_input.tiny_absolute_r 0 ARGS ${line_args} -r 1e-300 ${bad}/line.csv
  STDOUT_FILE ${bad}/line.expected STDERR "^$")
# every point moves to the centroid: no triplets, all noise
cli_test(bad_input.r_covers_cloud 0 ARGS ${line_args} -r 1e300 ${bad}/line.csv
  STDOUT "^#[^\n]*\n#[^\n]*\n([0-9.]+,0,-1\n)+$"
  STDERR "^(\\[quorvel\\] warning: radius is unusually large \\(1e\\+300\\)\n)+$")
