// SPDX-License-Identifier: MIT
// Copyright (c) 2026 the plenq_zorvik developers
//
// PLENQ_API marks what the plenq library exports. Everything else in the library is hidden.
#ifndef PLENQ_EXPORT_H
#define PLENQ_EXPORT_H

#if defined(_WIN32)
#if defined(PLENQ_BUILDING_LIBRARY)
#define PLENQ_API __declspec(dllexport)
#elif defined(PLENQ_SHARED)
#define PLENQ_API __declspec(dllimport)
#else
#define PLENQ_API
#endif
#else
#define PLENQ_API __attribute__((visibility("default")))
#endif

#endif
