// Finding the host's API library through platform/host_library.h, the same cases for every
// adapter. The test program lives beside the stand-in library (devhost/), as the host's
// executable lives beside the real one.
#include "platform/host_library.h"

#include <gtest/gtest.h>

namespace xlpush {
namespace {

TEST(HostLibrary, FindsTheFunctionsOfTheLibraryBesideTheExecutable) {
  HostLibrary& library = SystemHostLibrary();
  void* const send = library.Find("Api_SendTextMsg");
  EXPECT_NE(send, nullptr);
  EXPECT_EQ(library.Find("Api_SendTextMsg"), send);
  EXPECT_NE(library.Find("Api_GetSelfInfo"), nullptr);
  EXPECT_EQ(library.Find("Api_NoSuchFunction"), nullptr);
  EXPECT_EQ(library.Find("Qx_Info"), nullptr);  // the library exports its Api_ functions only
  EXPECT_EQ(library.Find(nullptr), nullptr);
}

TEST(HostLibrary, AReleasedLibraryIsLoadedAgainOnTheNextFind) {
  EXPECT_NE(SystemHostLibrary().Find("Api_SendTextMsg"), nullptr);
  ReleaseSystemHostLibrary();
  ReleaseSystemHostLibrary();  // releasing twice does nothing more
  EXPECT_NE(SystemHostLibrary().Find("Api_SendTextMsg"), nullptr);
  ReleaseSystemHostLibrary();
}

}  // namespace
}  // namespace xlpush
