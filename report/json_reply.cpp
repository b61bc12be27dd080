#include "report/json_reply.h"

#include <cJSON.h>

#include "base/strings.h"

namespace report {

int JsonInt(const cJSON* object, const char* name, int fallback) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, name);
    return cJSON_IsNumber(item) ? item->valueint : fallback;
}

std::string JsonString(const cJSON* object, const char* name, const char* fallback) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, name);
    return cJSON_IsString(item) && item->valuestring ? item->valuestring : fallback;
}

ServiceReply ReadServiceReply(std::string_view body) {
    ServiceReply reply;
    cJSON* root = cJSON_ParseWithLength(body.data(), body.size());
    if (cJSON_IsObject(root)) {
        reply.errorCode = JsonInt(root, "errno", 1);
        reply.message = base::FromUtf8(JsonString(root, "msg", ""));
    }
    cJSON_Delete(root);
    return reply;
}

}  // namespace report
