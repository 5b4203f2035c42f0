#include "mail/client/tests/prepared-account.h"

#include <glibmm/miscutils.h>

#include "mail/engine/api/account-information.h"
#include "mail/engine/api/credentials.h"
#include "mail/engine/api/service-provider.h"
#include "tests/support/main-loop.h"

namespace MailClientTest {

std::string prepare_account(const Halcyra::Test::DovecotFixture& server, const Halcyra::Test::SmtpFixture* smtp,
                            bool save_sent) {
  auto data = Gio::File::create_for_path(Glib::build_filename(Glib::get_user_data_dir(), "halcyra-mail"));
  auto dir = Mirel::AccountInformation::get_account_dir(data, kAccountEmail);
  g_mkdir_with_parents(dir->get_path().c_str(), 0700);
  auto info = Mirel::AccountInformation::create_from_file(dir);
  info->set_email(std::string(kAccountEmail));
  info->set_service_provider(Mirel::ServiceProvider::OTHER);
  info->set_default_imap_server_host(std::string("127.0.0.1"));
  info->set_default_imap_server_port(server.imap_port());
  info->set_default_imap_server_ssl(false);
  info->set_default_imap_server_starttls(false);
  info->set_imap_credentials(Mirel::Credentials::create(server.user(), std::nullopt));
  if (smtp) {
    info->set_default_smtp_server_host(std::string("127.0.0.1"));
    info->set_default_smtp_server_port(smtp->plain_port());
    info->set_default_smtp_server_ssl(false);
    info->set_default_smtp_server_starttls(false);
    info->set_smtp_credentials(Mirel::Credentials::create(smtp->user(), smtp->password()));
    info->set_save_sent_mail(save_sent);
  }
  Halcyra::Test::run_task(info->store_async());
  return dir->get_path();
}

std::vector<std::string> login_dialog_steps(const Halcyra::Test::DovecotFixture& server,
                                            const Halcyra::Test::SmtpFixture& smtp) {
  return {"combo:#:0=3",
          "text:Name::0=Tess Tester",
          "text:Email address::0=" + std::string(kAccountEmail),
          "text:Server::0=127.0.0.1",
          "text:Port:0=" + std::to_string(server.imap_port()),
          "text:Username::0=" + server.user(),
          "text:Password::0=" + server.password(),
          "combo:#:1=2",
          "text:Server::1=127.0.0.1",
          "text:Port:1=" + std::to_string(smtp.plain_port()),
          "combo:#:2=2",
          "text:Username::1=" + smtp.user(),
          "text:Password::1=" + smtp.password(),
          "click:Add"};
}

}  // namespace MailClientTest
