// The package's data file FD_LAW.DAT, which the launcher opens and lawdata
// writes.
#pragma once

#include "datafile/record_file.h"

namespace datafile {

FileDeclaration LawFileDeclaration();

}  // namespace datafile
