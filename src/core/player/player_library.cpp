/*
 * Sets the numeric locale, then proves libmpv usable by checking its version and creating a
 * throwaway handle.
 */
#include "player_library.h"

#include <mpv/client.h>

#include <clocale>
#include <stdexcept>
#include <string>

namespace velora {

void initializePlayerLibrary()
{
    std::setlocale(LC_NUMERIC, "C");
    const unsigned long version = mpv_client_api_version();
    // The major version sits above the low 16 bits.
    if ((version >> 16) < 2)
        throw std::runtime_error("The installed libmpv is too old (client API " + std::to_string(version >> 16) + ").");
    mpv_handle *probe = mpv_create();
    if (!probe)
        throw std::runtime_error("libmpv could not be initialised.");
    mpv_destroy(probe);
}

} // namespace velora
