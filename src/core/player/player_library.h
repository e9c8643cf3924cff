#pragma once

namespace velora {

// Prepares the process for libmpv: numeric formatting in the "C" locale (mpv
// refuses to start otherwise) and a check that the library answers. Call once,
// after the application object exists. Raises std::runtime_error on failure.
void initializePlayerLibrary();

} // namespace velora
