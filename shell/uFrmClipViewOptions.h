#pragma once
// The Preferences dialog.
