#include "formats/member_name_hash.h"

namespace xlpush {

MemberNameWork& ThreadMemberNameWork() {
  thread_local MemberNameWork work;
  return work;
}

}  // namespace xlpush
