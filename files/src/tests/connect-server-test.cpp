// The location URIs the connect-to-server dialog builds from its fields.
#include <gtest/gtest.h>

#include "files/src/connect-server-dialog.h"

namespace {

using Vindle::ConnectServerDialog;

// Rows of the server types.
constexpr size_t SSH = 0, FTP = 1, PUBLIC_FTP = 2, SMB = 4, DAV = 5;

struct Case {
  size_t row;
  ConnectServerDialog::Fields fields;
  const char* uri;
};

TEST(ConnectServerUri, EachTypeGivesItsUriFromTheFields) {
  const Case cases[] = {
      {SSH, {"myserver", "", "/", "", "bob", 22}, "sftp://bob@myserver/"},
      {SMB, {"nas", "docs", "/", "WORK", "bob", 0}, "smb://WORK;bob@nas/docs/"},
      {PUBLIC_FTP, {"myserver", "", "/", "", "ignored", 2121}, "ftp://anonymous@myserver:2121/"},
      // The scheme typed before the server, and the default port or 0, are left out.
      {FTP, {"ftp://myserver", "", "/", "", "", 21}, "ftp://myserver/"},
      {FTP, {"myserver", "", "/", "", "", 0}, "ftp://myserver/"},
      {DAV, {"web", "", "", "", "", 8080}, "dav://web:8080"},
      // A folder with or without its leading slash gives the same path.
      {SMB, {"nas", "pub", "docs", "", "", 0}, "smb://nas/pub/docs"},
      {SMB, {"nas", "pub", "/docs", "", "", 0}, "smb://nas/pub/docs"},
      // In a user name an at sign or a slash is escaped; colons and semicolons stay.
      {SSH, {"h", "", "/", "", "a@b/c:d;e", 22}, "sftp://a%40b%2Fc:d;e@h/"},
      {SSH, {"h", "", "/my folder/ü", "", "", 22}, "sftp://h/my%20folder/%C3%BC"},
      {SSH, {"[::1]", "", "/", "", "", 2222}, "sftp://[::1]:2222/"},
  };
  for (const auto& c : cases) EXPECT_EQ(ConnectServerDialog::build_uri(c.row, c.fields), c.uri) << c.uri;
}

// What is typed as the server or the domain stays inside its part of the URI: it can name neither
// another host, a port, a user nor a path.
TEST(ConnectServerUri, TheServerAndTheDomainCannotChangeTheHostOrThePath) {
  const Case cases[] = {
      {PUBLIC_FTP, {"good.example/../evil", "", "/", "", "", 0}, "ftp://anonymous@good.example%2F..%2Fevil/"},
      {PUBLIC_FTP,
       {"evil.example#good.example", "", "/", "", "", 0},
       "ftp://anonymous@evil.example%23good.example/"},
      {SSH, {"me@evil.example", "", "/", "", "bob", 22}, "sftp://bob@me%40evil.example/"},
      {SSH, {"good.example:2222", "", "/", "", "", 22}, "sftp://good.example%3A2222/"},
      {SSH, {"good.example?x", "", "/", "", "", 22}, "sftp://good.example%3Fx/"},
      {SMB, {"nas", "docs", "/", "W@evil.example/x", "bob", 0}, "smb://W%40evil.example%2Fx;bob@nas/docs/"},
      {SMB, {"nas", "docs", "/", "W;x:y", "bob", 0}, "smb://W%3Bx%3Ay;bob@nas/docs/"},
  };
  for (const auto& c : cases) {
    const std::string uri = ConnectServerDialog::build_uri(c.row, c.fields);
    EXPECT_EQ(uri, c.uri);
  }
}

}  // namespace
