#include "domain/site/site.h"

#include "platform/db/connection.h"

namespace canteen::domain {

std::unique_ptr<canteen::db::Connection> Site::connect() const
{
    // A site's database is made with canteen-sql --init, never here.
    return canteen::db::openConnection(connectionText(), false);
}

} // namespace canteen::domain
