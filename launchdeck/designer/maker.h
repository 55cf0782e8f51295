#pragma once
// The maker's lines of the designer (About box, Help menu). They are
// placeholders on reserved example domains, kept here and nowhere else.
namespace kva::launchdeck::maker {

inline constexpr char kName[] = "Example Disc Tools";
inline constexpr char kRights[] = "Copyright (C) Example Disc Tools. All rights reserved.";
inline constexpr char kHomePage[] = "https://www.example.com/launchdeck";
inline constexpr char kSupportMail[] = "support@example.com";
inline constexpr char kSalesMail[] = "sales@example.com";

} // namespace kva::launchdeck::maker
