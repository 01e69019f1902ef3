// The configuration check: kolvex.cfg and QUENDEL.CFG read with the
// programs' own parsers, each setting with the value the programs take,
// and every problem a run would meet.
#ifndef KOLVEX_TOOLS_KOLVEXCTL_CHECK_CONFIG_H_
#define KOLVEX_TOOLS_KOLVEXCTL_CHECK_CONFIG_H_

#include <optional>
#include <string>

#include "driver/config.h"
#include "tools/kolvexctl/check_report.h"
#include "tools/kolvexctl/path_check.h"

namespace kolvex::ctl {

// Reports on kolvex.cfg: its settings and user lines, and its problems.
// Returns the settings as a run reads them; none when it cannot be read.
std::optional<Settings> checkKolvexConfig(const CheckSetup& setup,
                                          CheckReport& report);

// Reports on QUENDEL.CFG; `settings` (when kolvex.cfg was read) gives the
// spool file it must name too.
void checkQuendelConfig(const CheckSetup& setup,
                        const std::optional<Settings>& settings,
                        CheckReport& report);

}  // namespace kolvex::ctl

#endif  // KOLVEX_TOOLS_KOLVEXCTL_CHECK_CONFIG_H_
