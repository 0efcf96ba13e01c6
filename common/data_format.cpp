#include "common/data_format.h"
