#pragma once
// The skin editor's logic, without widgets: the inspector's values, the
// element clipboard, the modified flag and the questions before a skin is
// dropped or saved.
