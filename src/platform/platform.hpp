#pragma once
// The Linux layer in place of the handheld's operating-system services.
#include "platform/clock.hpp"
#include "platform/codepage.hpp"
#include "platform/device_fs.hpp"
#include "platform/file.hpp"
#include "platform/message_box.hpp"
#include "platform/registry.hpp"
#include "platform/sound.hpp"
