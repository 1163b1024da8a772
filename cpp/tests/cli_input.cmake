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

# Line ends of old Mac files (CR alone) and of Windows (CR LF) read as LF
file(READ ${cli_data}/two_lines_2d.csv lf_text)
string(REPLACE "\n" "\r" cr_text "${lf_text}")
file(WRITE ${cli_scratch}/cr_only.csv "${cr_text}")
cli_test(input.cr_only 0 ARGS -skip 1 ${cli_scratch}/cr_only.csv
  STDOUT_FILE ${cli_data}/two_lines_2d_cover.expected STDERR "^$")

# Coordinates whose doubles cannot tell nearby points apart, and an axis lost beside another
file(WRITE ${cli_scratch}/offset_1e15.csv
  "1000000000000000.00,1000000000000000.00\n1000000000000000.01,1000000000000000.01\n1000000000000000.02,1000000000000000.02\n1000000000000000.03,1000000000000000.03\n1000000000000000.04,1000000000000000.00\n1000000000000010.00,1000000000000000.00\n")
cli_test(input.precision 1 ARGS ${cli_scratch}/offset_1e15.csv ONE_LINE
  STDERR "^\\[quorvel\\] the coordinates cannot hold the spacing of the points: at 1e\\+15 doubles are 0.125 apart, and the cloud spans only 10,")
set(lopsided "")
foreach(i RANGE 0 39)
  math(EXPR wobble "${i} % 3")
  string(APPEND lopsided "${i}000000,0.00${wobble}\n")
endforeach()
file(WRITE ${cli_scratch}/lopsided.csv "${lopsided}")
cli_test(input.axis_scales 0 ARGS ${cli_scratch}/lopsided.csv
  STDERR "^\\[quorvel\\] warning: y spans 0.002 and x 3.9e\\+07, less than a millionth of it: distances see y as constant")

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
