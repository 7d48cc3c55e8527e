// Anchor of the module library while it holds no module yet.
