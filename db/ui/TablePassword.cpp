/*
 * Hands the password unchanged to the storage manager's own setter.
 */
#include "db/ui/TablePassword.h"

#include "db/dataset/DbDataManager.h"

void StoreTablePassword(TDbDataManager& manager, const std::string& password) { manager.SetPassword(password); }
