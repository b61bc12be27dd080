// Reading the web service's JSON replies. Members are read strictly: a number member counts only
// when it is a JSON number and a text member only when it is a JSON string; anything else gives
// the caller's default.
#pragma once

#include <string>
#include <string_view>

struct cJSON;

namespace report {

int JsonInt(const cJSON* object, const char* name, int fallback);
// UTF-8, as the reply carries it.
std::string JsonString(const cJSON* object, const char* name, const char* fallback);

// The two members every reply of the web service carries. "errno" 0 is success; a missing one,
// or one written as a string, is an error (1). "msg" is what the service wants the user to see.
struct ServiceReply {
    int errorCode = 1;
    std::wstring message;
};
// A body that is not a JSON object reads as errno 1 with no message.
ServiceReply ReadServiceReply(std::string_view body);

}  // namespace report
