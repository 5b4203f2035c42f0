#pragma once
// The program's name and version, and what its help says about reports.
#define HALCYRA_MAIL_PROGRAM_NAME "halcyra-mail"
#define HALCYRA_MAIL_VERSION "1.0.2"
#define HALCYRA_MAIL_INSTALL_PREFIX "/usr"
#define HALCYRA_MAIL_NOTICE "Mail is free software; you can redistribute it and/or modify it under the terms of the GNU Lesser General Public License, version 2.1 or later."
#define HALCYRA_MAIL_BUGS_URL "https://halcyra.org/mail/bugs"
