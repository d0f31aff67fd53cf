/*
 * Defines the single logging category lcKvistal under the name "kvistal".
 */
#include "Logging.h"

Q_LOGGING_CATEGORY(lcKvistal, "kvistal")
