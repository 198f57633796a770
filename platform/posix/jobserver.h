// What the process services need of the jobserver connection in jobserver.cc.
#pragma once

/// The descriptor a wait watches for a free token; -1 when there is no usable jobserver.
int posix_jobserver_fd();
