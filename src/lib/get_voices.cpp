#include "lib/commands.h"

namespace vonta::lib {

// A fixed list of the back end's, in an order of its own; not the engine's
// voice table and not the page's list.
nlohmann::json get_voices() {
    return nlohmann::json::array({"Bella", "Jasper", "Luna", "Bruno", "Rosie", "Hugo", "Kiki", "Leo"});
}

}  // namespace vonta::lib
