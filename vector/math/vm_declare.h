#pragma once
// Turns one entry of a declaration list (VM_EXPLOG_KERNELS, VM_TRIG_KERNELS,
// VM_EXPLOG_LEVEL_ENTRIES) into a declaration.
#define VM_DECLARE_ONE(decl) decl;
