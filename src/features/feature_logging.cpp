/*
 * Defines the one log category that logFailure's handlers write to.
 */
#include "feature_logging.h"

namespace velora {

Q_LOGGING_CATEGORY(lcScreens, "velora.screens")

} // namespace velora
