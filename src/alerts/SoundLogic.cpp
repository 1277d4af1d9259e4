#include "alerts/SoundLogic.h"
