// Compiled with the core's include root only. The header below includes nothing but
// standard C++, so the one thing that can stop it is the include root: it must not be found.
#include "app/ruvu_app.h"
#include "linux/activation/pending_activation.h"

int coreLayeringProbe() {
  return 0;
}
