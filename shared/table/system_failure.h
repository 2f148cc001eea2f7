// Why a call of a POSIX system failed, in the terms the programs tell the
// user: the failure an error number is, with the system's own words and
// number for the rare one the programs have no words of their own for.
#pragma once

#include "table/file_failure.h"

namespace drag {

file_error failure_of_error(int system_error);

}  // namespace drag
