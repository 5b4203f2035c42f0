/*
 * Makes the null indicator for whoever asks the factory, handing the monitor on to the base class,
 * and supplies the clock reading in whole seconds.
 */
#include "mail/client/notification/new-messages-indicator.h"

#include <glib.h>

#include "common/log.h"

std::unique_ptr<NewMessagesIndicator> NewMessagesIndicator::create(std::shared_ptr<NewMessagesMonitor> monitor) {
  return std::make_unique<NullIndicator>(std::move(monitor));
}

uint32_t NewMessagesIndicator::now() { return uint32_t(g_get_real_time() / G_USEC_PER_SEC); }

NullIndicator::NullIndicator(std::shared_ptr<NewMessagesMonitor> monitor) : NewMessagesIndicator(std::move(monitor)) {
  HLOG_DEBUG("No messaging menu support in this build");
}
