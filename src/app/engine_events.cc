// What the engine host reports about the pages of this window.

#include "app/app.h"

namespace pembrel::app {

void App::browserEvent(const browser::Event& event) {
  // Reports of a closing window are of no use to anyone.
  if (shuttingDown) {
    return;
  }
  // Each report type is folded into the state by the engine-event protocol, which builds on
  // this controller; until then the reports are dropped.
  (void)event;
}

}  // namespace pembrel::app
