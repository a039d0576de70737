#include "model/run_state.h"
