#include "alerts/FreeImageLoader.h"

#include <FreeImage.h>

namespace {
bool GBound = false;
} // namespace

bool LoadFreeImageLibrary() {
  if (!GBound) {
    // Reference counted inside the library, so this pairs with the release.
    FreeImage_Initialise(FALSE);
    GBound = true;
  }
  return GBound;
}

void UnloadFreeImageLibrary() {
  if (GBound) {
    FreeImage_DeInitialise();
    GBound = false;
  }
}

bool FreeImageAvailable() {
  return GBound;
}
