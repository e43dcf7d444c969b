// Every record the BBS shares with its doors, in one include.
#pragma once

#include "records/qvtype_basic.h"
#include "records/qvtype_config.h"
#include "records/qvtype_misc.h"
#include "records/qvtype_node.h"
#include "records/qvtype_user.h"
