# What the tool reads and how it writes it back: standard input, byte-order marks, blank-
# separated columns, lossless coordinates, and input that is no cloud. Included by cli.cmake.
set(crossing ${PROJECT_SOURCE_DIR}/inst/extdata/crossing-lines.csv)
# Absolute lengths that label the six points of bom_blanks.txt as one curve.
set(row_args -r 0.1 -s 1 -t 0.5 -m 1 -k 5)

# Where the input comes from and how its columns are separated
cli_test(input.stdin 0 ARGS -skip 1 - STDIN ${cli_data}/two_lines_2d.csv
  STDOUT_FILE ${cli_data}/two_lines_2d_cover.expected STDERR "^$")
cli_test(input.bom_and_blanks 0 ARGS -delim ws ${row_args} ${cli_data}/bom_blanks.txt STDERR "^$"
  STDOUT "^x,y,curve\n0,0,1\n1,0.0,1\n2,0,1\n3,0,1\n4,0,1\n5,0,1\n$")

# Coordinates come back as written, also in units where six decimals would round them away,
# and the labels are those of the same cloud in units of 1
cli_test(input.micro_units 0 ARGS -format labelled ${cli_data}/micro_crossing.csv
  STDOUT_FILE ${cli_data}/micro_crossing.expected STDERR "^$")

# Input that is no cloud of points fails at once, naming the row
cli_test(input.dev_zero 1 ARGS /dev/zero ONE_LINE
  STDERR "^quorvel: /dev/zero: row 1: holds a NUL byte; this is not a text file of points\n$")
string(REPEAT "1" 1048577 long_field)
file(WRITE ${cli_scratch}/long_line.csv "1,2\n3,4\n${long_field},5\n")
cli_test(input.long_line 1 ARGS ${cli_scratch}/long_line.csv ONE_LINE
  STDERR "long_line.csv: row 3: longer than 1048576 bytes; this is not a file of points, one per line\n$")
cli_test(input.one_column 1 ARGS ${cli_data}/one_column.csv ONE_LINE
  STDERR "one_column.csv: row 2: too few columns \\(1\\); the delimiter is ',', set another with -delim\n$")
cli_test(input.four_columns 1 ARGS ${cli_data}/four_columns.csv ONE_LINE
  STDERR "four_columns.csv: row 1: 4 columns, but a point has 2 \\(x, y\\) or 3 \\(x, y, z\\); select the coordinate columns first")

# Under a limit on the address space, a matrix beyond it is refused with the limit named,
# and a request far beyond what the cloud needs is named before the work
find_program(BASH bash)
if(BASH)
  add_test(NAME cli.memory_limit
    COMMAND ${BASH} ${PROJECT_SOURCE_DIR}/cpp/tests/cli_memory_limit.sh $<TARGET_FILE:quorvel_cli> ${crossing})
endif()
