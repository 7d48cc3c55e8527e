// Empty logging hook held by the valve stages: no data, does nothing.
#pragma once

class korFlogger {
public:
    korFlogger() = default;
    virtual ~korFlogger() = default;
};
