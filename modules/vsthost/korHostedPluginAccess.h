// What the hosting module ("vsthost") offers beyond the module interface:
// its hosted plug-in, for its panel (names, programs, the editor) and for
// tests. Both precisions of the module implement it.
#pragma once

class korVSThost;

class Ux_korHostedPluginAccess {
public:
    virtual ~Ux_korHostedPluginAccess() = default;
    virtual korVSThost& hostedPlugin() = 0;
};
