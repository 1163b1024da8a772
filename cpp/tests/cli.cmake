# End-to-end tests of the command-line tool: exit status, standard output and standard error
# of whole runs on small files. Included by the root CMakeLists.txt.
if(NOT TARGET quorvel_cli)
  return()
endif()

set(cli_data ${PROJECT_SOURCE_DIR}/cpp/tests/data/csv)
set(cli_scratch ${CMAKE_CURRENT_BINARY_DIR}/cli-scratch)

# cli_test(NAME CODE ARGS <args...> [STDOUT re] [STDERR re] [STDOUT_FILE f] [ONE_LINE]
#          [WORK_DIR d] [EXPECT_FILES f...] [FILE_EQUALS written expected] [STDIN f])
function(cli_test name code)
  cmake_parse_arguments(T "ONE_LINE" "STDOUT;STDERR;STDOUT_FILE;WORK_DIR;STDIN" "ARGS;EXPECT_FILES;FILE_EQUALS" ${ARGN})
  string(JOIN "|" args ${T_ARGS})
  string(JOIN "|" files ${T_EXPECT_FILES})
  set(defs -DTOOL=$<TARGET_FILE:quorvel_cli> -DCODE=${code} "-DARGS=${args}")
  foreach(opt STDOUT STDERR STDOUT_FILE WORK_DIR STDIN)
    if(DEFINED T_${opt})
      list(APPEND defs "-D${opt}=${T_${opt}}")
    endif()
  endforeach()
  if(T_ONE_LINE)
    list(APPEND defs -DONE_LINE=ON)
  endif()
  if(files)
    list(APPEND defs "-DEXPECT_FILES=${files}")
  endif()
  if(T_FILE_EQUALS)
    string(JOIN "|" pair ${T_FILE_EQUALS})
    list(APPEND defs "-DFILE_EQUALS=${pair}")
  endif()
  add_test(NAME cli.${name}
    COMMAND ${CMAKE_COMMAND} ${defs} -P ${PROJECT_SOURCE_DIR}/cpp/tests/run_cli.cmake)
endfunction()

# Usage
cli_test(help 0 ARGS -h STDOUT "^usage: quorvel \\[options\\] FILE\n.*-r 2dnn")
cli_test(help_cut 0 ARGS -h STDOUT "-t D\\|RULE .*jump \\(or auto\\).*\\(default cover\\)")
cli_test(help_format 0 ARGS -h STDOUT "a header line x,y,curve .*-format F +csv \\(the default, above\\) or labelled")
cli_test(bad_format 2 ARGS -format json ${cli_data}/points3d.csv STDERR "^quorvel: -format: csv or labelled, not 'json'\n")
cli_test(no_file 2 ARGS -k 5 STDERR "^quorvel: no input file\n\nusage: quorvel")
cli_test(unknown_option 2 ARGS -x ${cli_data}/points3d.csv STDERR "^quorvel: unknown option '-x'\n")
cli_test(missing_value 2 ARGS ${cli_data}/points3d.csv -r STDERR "^quorvel: -r needs a value\n")
cli_test(bad_count 2 ARGS -k 1.5 ${cli_data}/points3d.csv STDERR "^quorvel: -k: not a whole number >= 1: '1.5'\n")
cli_test(bad_length 2 ARGS -s 2DNN ${cli_data}/points3d.csv STDERR "^quorvel: -s: not a length: '2DNN'")
cli_test(relative_cut 2 ARGS -t 2dnn ${cli_data}/points3d.csv STDERR "^quorvel: -t: neither a distance nor cover or jump: '2dnn'\n")
cli_test(unknown_linkage 2 ARGS -link ward ${cli_data}/points3d.csv
  STDERR "^quorvel: -link: unknown linkage method 'ward' \\(single, complete or average\\)\n")
cli_test(two_files 2 ARGS ${cli_data}/points3d.csv ${cli_data}/mixed.csv STDERR "^quorvel: more than one input file")

# Files the reader refuses
cli_test(unreadable_path 1 ARGS ${cli_data}/no-such-file.csv ONE_LINE
  STDERR "^quorvel: cannot read '[^']*/no-such-file.csv'\n$")
cli_test(directory 1 ARGS ${cli_data} ONE_LINE STDERR "^quorvel: cannot read '[^']*/csv': a directory\n$")
cli_test(malformed_row 1 ARGS ${cli_data}/bad_number.csv ONE_LINE
  STDERR "^quorvel: [^ ]*/bad_number.csv: row 3 column 2: not a number\n$")
cli_test(header_not_skipped 1 ARGS ${cli_data}/two_lines_2d.csv ONE_LINE
  STDERR "two_lines_2d.csv: row 1 column 1: not a number \\(a header line\\? skip it with -skip 1\\)\n$")
cli_test(mixed_columns 1 ARGS ${cli_data}/mixed.csv ONE_LINE
  STDERR "mixed.csv: row [0-9]+: 3 columns, but row [0-9]+ has 2; 2-D and 3-D points cannot be mixed\n$")

# Refusals of parameter values are usage errors, in the pipeline's words
cli_test(refused_k 2 ARGS -k 0 -skip 1 ${cli_data}/two_lines_2d.csv
  STDERR "^quorvel: -k: not a whole number >= 1: '0'\n\nusage: quorvel")
cli_test(refused_n 2 ARGS -skip 1 -n 20 ${cli_data}/two_lines_2d.csv ONE_LINE
  STDERR "^\\[quorvel\\] n \\(-n\\) cannot be larger than k \\(-k\\)\n$")
cli_test(refused_radius 2 ARGS -skip 1 -r -1 ${cli_data}/two_lines_2d.csv ONE_LINE
  STDERR "^\\[quorvel\\] radius \\(-r\\) must be > 0\n$")
# Refusals of the cloud stand as they are
cli_test(refused_empty 1 ARGS -skip 99 ${cli_data}/two_lines_2d.csv ONE_LINE
  STDERR "^\\[quorvel\\] input point cloud is empty\n$")

# Whole runs: a plain CSV by default, the labelled-point format on request
cli_test(good_2d 0 ARGS -skip 1 ${cli_data}/two_lines_2d.csv
  STDOUT_FILE ${cli_data}/two_lines_2d_cover.expected STDERR "^$")
cli_test(good_2d_labelled 0 ARGS -format labelled -skip 1 ${cli_data}/two_lines_2d.csv
  STDOUT_FILE ${cli_data}/two_lines_2d.expected STDERR "^$")
cli_test(good_3d_tab 0 ARGS -delim tab ${cli_data}/two_lines_3d.csv
  STDOUT_FILE ${cli_data}/two_lines_3d_cover.expected STDERR "^$")
# the jump cut by its name and by its old name: the same curves, numbered as before
cli_test(good_3d_jump 0 ARGS -t jump -format labelled -delim tab ${cli_data}/two_lines_3d.csv
  STDOUT_FILE ${cli_data}/two_lines_3d.expected STDERR "^$")
cli_test(good_3d_auto 0 ARGS -t auto -format labelled -delim tab ${cli_data}/two_lines_3d.csv
  STDOUT_FILE ${cli_data}/two_lines_3d.expected STDERR "^$")
# repeated rows are found once: every copy takes the curves of its point
cli_test(repeated_rows 0 ARGS -format labelled -skip 1 ${cli_data}/two_lines_2d_repeated.csv
  STDOUT_FILE ${cli_data}/two_lines_2d_repeated.expected STDERR "^$")
cli_test(repeated_rows_report 0 ARGS -v -skip 1 ${cli_data}/two_lines_2d_repeated.csv
  STDERR "^quorvel: 113 2-D points.*\nquorvel: the points lie at 88 distinct places, found once each")
cli_test(gnuplot_2d 0 ARGS -gnuplot -skip 1 ${cli_data}/two_lines_2d.csv
  STDOUT "^plot '-' with points lc 'red' title 'noise', '-' with points lc '#000000' title 'curve 0',.*pause mouse keypress\n$")
cli_test(output_file 0 WORK_DIR ${cli_scratch}/output ARGS -skip 1 -o labels.csv ${cli_data}/two_lines_2d.csv
  STDOUT "^$" FILE_EQUALS labels.csv ${cli_data}/two_lines_2d_cover.expected)
cli_test(unwritable_output 1 ARGS -skip 1 -o ${cli_scratch}/no/such/dir/x.csv ${cli_data}/two_lines_2d.csv
  ONE_LINE STDERR "^quorvel: cannot write '[^']*/x.csv': No such file or directory\n$")
cli_test(debug_files 0 WORK_DIR ${cli_scratch}/debug ARGS -vv -skip 1 ${PROJECT_SOURCE_DIR}/cpp/tests/data/csv/two_lines_2d.csv
  STDERR "^quorvel: 88 2-D points, dNN [0-9.]+; r .*; 2 curves, [0-9]+ small clusters removed\nquorvel: single linkage kernel (scalar|sse2|avx2|avx512)\n$"
  EXPECT_FILES debug_smoothed.csv debug_smoothed.gnuplot)
# rungs between neighbouring curves are skipped unless -rungs keeps them
cli_test(rungs_skipped 0 ARGS -v -skip 1 ${cli_data}/two_lines_2d.csv
  STDOUT_FILE ${cli_data}/two_lines_2d_cover.expected STDERR ", a 0.03, rungs skipped, s ")
cli_test(rungs_kept 0 ARGS -v -rungs -skip 1 ${cli_data}/two_lines_2d.csv STDERR ", a 0.03, rungs kept, s ")
# a line sampled more densely than it is wide is thinned under the cover rule, and only there
cli_test(thin_dense_line 0 ARGS -v -skip 1 ${cli_data}/dense_line_2d.csv
  STDERR "; 1 curve, [^\n]*\n.*\nquorvel: thinned to [0-9]+ of 400 points, one within each ")
cli_test(thin_off 0 ARGS -v -thin 0 -skip 1 ${cli_data}/dense_line_2d.csv
  STDERR "^quorvel: 400 2-D points[^\n]*; ([2-9]|[0-9][0-9]+) curves, [^\n]*\n[^\n]*\n$")
cli_test(thin_given 0 ARGS -v -t jump -thin 4dnn -skip 1 ${cli_data}/dense_line_2d.csv
  STDERR "\nquorvel: thinned to [0-9]+ of 400 points")
cli_test(thin_refused 2 ARGS -thin -1 -skip 1 ${cli_data}/dense_line_2d.csv
  STDERR "^quorvel: -thin: must be auto or a length >= 0\n")

include(${CMAKE_CURRENT_LIST_DIR}/cli_bad_input.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/cli_input.cmake)

# Ctrl-C
find_program(BASH bash)
if(BASH)
  add_test(NAME cli.interrupt
    COMMAND ${BASH} ${PROJECT_SOURCE_DIR}/cpp/tests/cli_interrupt.sh $<TARGET_FILE:quorvel_cli>
            ${cli_data}/two_lines_2d.csv ${cli_scratch}/interrupt)
  add_test(NAME cli.output_replaced_whole
    COMMAND ${BASH} ${PROJECT_SOURCE_DIR}/cpp/tests/cli_output.sh $<TARGET_FILE:quorvel_cli>
            ${PROJECT_SOURCE_DIR}/inst/extdata/crossing-lines.csv ${cli_scratch}/output_replaced)
  add_test(NAME cli.interrupt_work
    COMMAND ${BASH} ${PROJECT_SOURCE_DIR}/cpp/tests/cli_interrupt_work.sh $<TARGET_FILE:quorvel_cli>
            ${cli_scratch}/interrupt_work)
endif()
