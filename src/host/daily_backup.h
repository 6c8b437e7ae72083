// The gym server's daily backup: a consistent copy of the live database and
// a mirror of the stored files in the backups folder, the newest seven
// copies kept, and the date of the last complete backup in
// data/last-backup.
//
// Backups folder layout:
//   tarvo-YYYY-MM-DD.sqlite   one database copy per UTC date
//   files/                    data/storage/app, mirrored (files are added or
//                             replaced when their size differs, never deleted)
//
// A database copy is written under its name + ".part" and renamed only once
// PHP has finished it and it is on disk, so a backup that is killed or
// crashes never leaves a truncated copy among the kept ones; ".part" files
// left behind by such a backup are removed by the next one. A stored file
// that can't be mirrored gets a line on standard error; the others are still
// mirrored, but the backup fails without writing the marker, so that the day
// is tried again.
#pragma once

#include <chrono>
#include <string>

#include "host/bundle.h"
#include "util/result.h"

namespace tarvo {

// The UTC date of `now` as "YYYY-MM-DD" (proleptic Gregorian); instants
// before 1970 give "1970-01-01".
std::string today_marker(std::chrono::system_clock::time_point now);
std::string today_marker();

// One backup dated `today` ("YYYY-MM-DD"): the backups folder created, the
// stale ".part" copies removed, the database copied by PHP, the stored files
// mirrored, all but the seven greatest "tarvo-*.sqlite" names deleted, and
// finally `today` written to data/last-backup. A failure (a stored file that
// could not be mirrored included) ends the backup before the marker is
// written. Only one backup runs at a time in the
// program; another one started meanwhile fails at once.
Result<void> backup_task(const ServerPaths& paths, const std::string& today);

}  // namespace tarvo
