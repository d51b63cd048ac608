// Built into each program, so that its --mpi runs over MPI; the Qt layer and the installed
// package stay free of MPI.
#include "mpi/mpi_run.h"

namespace {

[[maybe_unused]] const bool installed = (cladogen::InstallMpiLauncher(), true);

} // namespace
