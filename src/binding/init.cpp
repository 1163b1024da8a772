// Registration of the package's native routines.
#include <R.h>
#include <R_ext/Rdynload.h>
#include <Rinternals.h>

extern "C" void R_init_quorvel(DllInfo* dll) {
    R_registerRoutines(dll, nullptr, nullptr, nullptr, nullptr);
    R_useDynamicSymbols(dll, FALSE);
}
