#pragma once

#include <string>

#include "sys/error.h"

namespace completion::hooks {

// The name of the whole copy that a rewrite in place keeps beside the start-up file at `path`
// until it is done: the path with ".bck" appended.
std::string BackupPath(const std::string& path);

// Makes `backup` a whole copy of the file open at `source` (read from where its offset stands),
// with exactly that file's permission bits whatever the file-creation mask. The copy is written
// and synced under no name and only then linked at `backup`, so the name never stands for a
// partial copy; where the file system keeps no unnamed file, it is written under the name of a
// Leftover::kBackupCopy beside `source_path` first. Whatever already stands at `backup` (a file, a
// link, a directory) is neither followed nor replaced: the error then tells the operator what to do
// with it.
sys::Error MakeBackup(int source, const std::string& source_path, const std::string& backup);

// What the operator is told when something stands at the backup's name of `file`: it may be the
// only whole copy of the file there is.
std::string BackupInTheWay(const std::string& backup, const std::string& file);

}  // namespace completion::hooks
