#include "native/model/image_table_entry.hpp"
