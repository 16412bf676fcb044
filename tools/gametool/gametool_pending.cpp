// The verbs whose table layers have not arrived yet in this tree.
#include "tools/frame/tool_frame.h"
#include "tools/gametool/gametool_verbs.h"

namespace mox {

int output_games() { tool_err("GAMETOOL: kf is not built yet\n"); return 1; }
int store_csa_games() { tool_err("GAMETOOL: wt is not built yet\n"); return 1; }

}  // namespace mox
