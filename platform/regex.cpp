#include "platform/regex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <dlfcn.h>
#include <pcre2.h>

namespace platform::regex {
namespace {

// The work one match may do before it gives up (PCRE2's own default is ten
// million; a tenth of it stays well under a second on any line).
constexpr std::uint32_t kMatchLimit = 1000000;
constexpr std::uint32_t kDepthLimit = 10000;

// The functions taken from PCRE2, by their names.
enum Function {
  kCompile,
  kCodeFree,
  kMatch,
  kMatchDataCreate,
  kMatchDataFree,
  kOvector,
  kContextCreate,
  kContextFree,
  kSetMatchLimit,
  kSetDepthLimit,
  kErrorMessage,
  kFunctions
};
constexpr const char* kNames[kFunctions] = {"pcre2_compile_8",
                                            "pcre2_code_free_8",
                                            "pcre2_match_8",
                                            "pcre2_match_data_create_from_pattern_8",
                                            "pcre2_match_data_free_8",
                                            "pcre2_get_ovector_pointer_8",
                                            "pcre2_match_context_create_8",
                                            "pcre2_match_context_free_8",
                                            "pcre2_set_match_limit_8",
                                            "pcre2_set_depth_limit_8",
                                            "pcre2_get_error_message_8"};

// Loaded once, the first time it is asked for; nullptr when it cannot be.
void* const* Library() {
  static void* const* const loaded = []() -> void* const* {
    void* library = dlopen("libpcre2-8.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return nullptr;
    static void* functions[kFunctions];
    for (int i = 0; i < kFunctions; ++i)
      if ((functions[i] = dlsym(library, kNames[i])) == nullptr) {
        dlclose(library);
        return nullptr;
      }
    return functions;
  }();
  return loaded;
}

// The argument only names the function's type (a null pointer of it): the
// programs do not link libpcre2, so no PCRE2 address may be taken, not even
// in an unoptimised build.
template <Function f, typename Type>
Type Call(Type) {
  return reinterpret_cast<Type>(Library()[f]);
}

}  // namespace

bool Available() { return Library() != nullptr; }

Pattern::Pattern(std::string_view pattern, bool caseless) {
  if (Library() == nullptr) {
    error_ = "regular expressions need libpcre2-8";
    return;
  }
  int code = 0;
  PCRE2_SIZE at = 0;
  const std::uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | (caseless ? PCRE2_CASELESS : 0u);
  pcre2_code* compiled = Call<kCompile>(decltype(&pcre2_compile_8){})(reinterpret_cast<PCRE2_SPTR>(pattern.data()),
                                                                      pattern.size(), options, &code, &at, nullptr);
  if (compiled == nullptr) {
    PCRE2_UCHAR message[120];
    Call<kErrorMessage>(decltype(&pcre2_get_error_message_8){})(code, message, sizeof message);
    error_ = reinterpret_cast<const char*>(message);
    return;
  }
  code_ = compiled;
  match_data_ = Call<kMatchDataCreate>(decltype(&pcre2_match_data_create_from_pattern_8){})(compiled, nullptr);
  pcre2_match_context* context = Call<kContextCreate>(decltype(&pcre2_match_context_create_8){})(nullptr);
  Call<kSetMatchLimit>(decltype(&pcre2_set_match_limit_8){})(context, kMatchLimit);
  Call<kSetDepthLimit>(decltype(&pcre2_set_depth_limit_8){})(context, kDepthLimit);
  context_ = context;
}

Pattern::~Pattern() {
  if (code_ == nullptr) return;
  Call<kMatchDataFree>(decltype(&pcre2_match_data_free_8){})(static_cast<pcre2_match_data*>(match_data_));
  Call<kContextFree>(decltype(&pcre2_match_context_free_8){})(static_cast<pcre2_match_context*>(context_));
  Call<kCodeFree>(decltype(&pcre2_code_free_8){})(static_cast<pcre2_code*>(code_));
}

bool Pattern::Find(std::string_view subject, std::size_t from, std::size_t& begin, std::size_t& end) {
  if (code_ == nullptr || from > subject.size()) return false;
  const int rc = Call<kMatch>(decltype(&pcre2_match_8){})(
      static_cast<const pcre2_code*>(code_), reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), from, 0,
      static_cast<pcre2_match_data*>(match_data_), static_cast<pcre2_match_context*>(context_));
  if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT) limit_reached_ = true;
  if (rc < 0) return false;
  const PCRE2_SIZE* ovector =
      Call<kOvector>(decltype(&pcre2_get_ovector_pointer_8){})(static_cast<pcre2_match_data*>(match_data_));
  begin = ovector[0];
  end = ovector[1];
  return true;
}

}  // namespace platform::regex
