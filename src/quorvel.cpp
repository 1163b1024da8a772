// R looks for a source file at the top of src/ before it builds a package; the library's
// code lives in the subsystem folders beside this file and is listed in Makevars.
