// The whole of drag-study: the command line, the study, the report and the
// picture.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "options.h"
#include "study.h"

namespace drag::study {

// The study's steps and their errors. Without listed steps: 0.1·T and its
// halvings while the study is expected to stay within o.seconds, judged by
// the time one step of some 65536 integration steps takes, and at least
// four of them. `progress` hears of every step of the integrations.
std::vector<step_errors> run_study(const options& o,
                                   const std::function<void(double expected_steps)>& begin,
                                   const progress_hook& progress);

// The study command, given the arguments after its name. Exit status 0,
// or 1 after one line on standard error.
int study_main(const std::vector<std::string>& arguments);

}  // namespace drag::study
