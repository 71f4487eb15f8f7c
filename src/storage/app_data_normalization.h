#pragma once
// Start-up repair of a loaded document: the version 1 migration and the normalisation that
// drops or repairs every record a command would refuse, so that such a record cannot
// survive a restart either.
#include "storage/app_data_model.h"

namespace nimbra {

// Version 1 had no usable categories: all are dropped, every bookmark becomes
// uncategorised with its stored index as position.
void migrate_from_version_1(AppDataSnapshot& snapshot);

// Drops invalid and duplicate records, stores cleaned texts and URLs, renumbers positions,
// caps the history and resets the settings when the stored shortcut is unusable. Sets the
// version to the current one.
void normalize_app_data(AppDataSnapshot& snapshot);

}  // namespace nimbra
