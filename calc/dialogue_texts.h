// The dialogue's fixed texts, shared by the screen and the memo.
#pragma once

#include <string_view>

namespace calc::texts {

inline constexpr std::string_view mix_prompt = "  Numero de ordem do traco do concreto=";
inline constexpr std::string_view volume_prompt = "  Volume de concreto: Vc(m^3)=";
inline constexpr std::string_view help_prompt =
    " Tecle A ou a para ir a pagina de ajuda ou qualquer para continuar ";
inline constexpr std::string_view continue_prompt =
    " Informe se para (qualquer caractere) ou continua calculando (C ou c):";
inline constexpr std::string_view data_heading = " Dados:";
inline constexpr std::string_view invalid_mix =
    "  Numero de ordem invalido: informe 1, 2, 3, 4 ou 5.";
inline constexpr std::string_view memo_name = "mc-qlx101.txt";
inline constexpr std::string_view memo_warning =
    "  Aviso: a memoria de calculo nao foi gravada em mc-qlx101.txt";
inline constexpr std::string_view help_path = "/aj-qlx10.php";

inline constexpr std::string_view usage_notes[] = {
    " Obs:",
    " 1)Tecle Ctrl+C para fechar o programa a qualquer tempo.",
    " 2)Clique no icone do lado esquerdo da barra superior do console",
    "   em Propriedades para configurar a fonte, o tamanho e as cores da tela.",
    "   Recomendado: Opcoes Tamanho do cursor pequeno",
    "                Fonte Lucida Console 14 ou 16",
    "                Layout Tamanho da janela Largura 80 Altura 40",
    "                Cores Texto da tela Branco - Plano de fundo da tela Azul 128",
    " 3)O programa imprime uma memoria de calculo em arquivo txt na pasta de instalacao",
};

}  // namespace calc::texts
